
using System ;

namespace atlas.parts
{


   public class District
// -----------------------------------------------------------------------------
   {
   protected long    _count  ;
   protected global::lib.geo.Point _centre ;
   protected double  _area   = 0.5 ;

   public long count
     {
     get {
         return this._count ;
         }

     set {
         this._count = value ;
         }
     }

   public global::lib.geo.Point centre
     {
     get {
         return this._centre ;
         }

     set {
         this._centre = value ;
         }
     }

   public double area
     {
     get {
         return this._area ;
         }

     set {
         this._area = value ;
         }
     }
   }


   public class Landmark : global::lib.geo.Marker
// -----------------------------------------------------------------------------
   {
   protected float   _height ;

   public float height
     {
     get {
         return this._height ;
         }

     set {
         this._height = value ;
         }
     }
   }
}
