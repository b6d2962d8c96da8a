
using System ;

namespace atlas
{


   public class City : Place, Ranked
// -----------------------------------------------------------------------------
   {
   protected global::other.Road       _road      ;
   protected global::atlas.parts.District[] _districts ; // [] = [1..]
   protected string                   _mayor     ;

   public global::other.Road road
     {
     get {
         return this._road ;
         }

     set {
         this._road = value ;
         }
     }

   public global::atlas.parts.District[] districts
     {
     get {
         return this._districts ;
         }

     set {
         if ( value == null || value.Length < 1 )
            {
            throw new ArgumentException("districts: fewer than 1 elements");
            }
         this._districts = value ;
         }
     }

   public string mayor
     {
     get {
         return this._mayor ;
         }

     set {
         this._mayor = value ;
         }
     }

   // This class's code for interface atlas.Ranked:

   protected short _rank ;

   public short rank
     {
     get {
         return this._rank ;
         }

     set {
         this._rank = value ;
         }
     }
   }


   public class Place
// -----------------------------------------------------------------------------
   {
   protected bool         _open     ;
   protected string[]     _tags     ;
   protected uint[]       _visitors ;
   protected global::System.DateTime _founded  ;
   protected global::lib.geo.Point _where    ;
   protected string       _name     ;

   public bool open
     {
     get {
         return this._open ;
         }

     set {
         this._open = value ;
         }
     }

   public string[] tags
     {
     get {
         return this._tags ;
         }

     set {
         this._tags = value ;
         }
     }

   public uint[] visitors
     {
     get {
         return this._visitors ;
         }

     set {
         this._visitors = value ;
         }
     }

   public global::System.DateTime founded
     {
     get {
         return this._founded ;
         }

     set {
         this._founded = value ;
         }
     }

   public global::lib.geo.Point where
     {
     get {
         return this._where ;
         }

     set {
         this._where = value ;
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


   public interface Ranked
// -----------------------------------------------------------------------------
   {
   short rank { get ; set ; }
   }
}
