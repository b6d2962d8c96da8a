
using System ;

namespace other
{


   public class Road
// -----------------------------------------------------------------------------
   {
   protected double  _length ;

   public double length
     {
     get {
         return this._length ;
         }

     set {
         this._length = value ;
         }
     }
   }
}
