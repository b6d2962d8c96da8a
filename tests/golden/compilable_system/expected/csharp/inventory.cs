
using System ;

namespace inventory
{


   public class Part
// -----------------------------------------------------------------------------
   {
   protected System             _host  ;
   protected global::System.DateTimeOffset _added ;
   protected string             _label ;

   public System host
     {
     get {
         return this._host ;
         }

     set {
         this._host = value ;
         }
     }

   public global::System.DateTimeOffset added
     {
     get {
         return this._added ;
         }

     set {
         this._added = value ;
         }
     }

   public string label
     {
     get {
         return this._label ;
         }

     set {
         this._label = value ;
         }
     }
   }


   public class System
// -----------------------------------------------------------------------------
   {
   protected Part[]             _parts  ;
   protected global::lib.System.Clock _clock  ;
   protected global::System.Uri _home   ;
   protected global::System.TimeSpan _uptime ;
   protected global::System.Guid _serial ;
   protected global::System.DateTime _bought ;
   protected string             _name   ;

   public Part[] parts
     {
     get {
         return this._parts ;
         }

     set {
         this._parts = value ;
         }
     }

   public global::lib.System.Clock clock
     {
     get {
         return this._clock ;
         }

     set {
         this._clock = value ;
         }
     }

   public global::System.Uri home
     {
     get {
         return this._home ;
         }

     set {
         this._home = value ;
         }
     }

   public global::System.TimeSpan uptime
     {
     get {
         return this._uptime ;
         }

     set {
         this._uptime = value ;
         }
     }

   public global::System.Guid serial
     {
     get {
         return this._serial ;
         }

     set {
         this._serial = value ;
         }
     }

   public global::System.DateTime bought
     {
     get {
         return this._bought ;
         }

     set {
         this._bought = value ;
         }
     }

   public string name
     {
     get {
         return this._name ;
         }

     set {
         this._name = value ;
         }
     }
   }
}
