
using System ;

namespace audit
{


   public class Check
// -----------------------------------------------------------------------------
   {
   protected bool               _passed ;
   protected global::System.DateTime _at     ;
   protected global::inventory.System _system ;

   public bool passed(global::System.DateTime since, out global::inventory.Part worst)
     {
     worst = default(global::inventory.Part) ;
     return this._passed ;
     }

   public global::System.DateTime at
     {
     get {
         return this._at ;
         }

     set {
         this._at = value ;
         }
     }

   public global::inventory.System system
     {
     get {
         return this._system ;
         }

     set {
         this._system = value ;
         }
     }
   }
}
