
using System ;

namespace store.back
{


   public class Crate
// -----------------------------------------------------------------------------
   {
   private float   _weight ;

   public weight
     {
     get {
         return this._weight ;
         }

     set {
         this._weight = value ;
         }
     }
   }
}
