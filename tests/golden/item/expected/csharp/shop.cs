
using System ;

namespace shop
{


   public class Item
// -----------------------------------------------------------------------------
   {
   private int     _total ;
   private double  _price ;

   public void reset()
     {
     // TODO: add your implementation here ...
     }

   public Item
            (
              int32 count
            , string label
            )
     {
     this._count = count ;
     this._label = label ;
     }

   public int total()
     {
     return this._total ;
     }

   public price
     {
     get {
         return this._price ;
         }

     set {
         this._price = value ;
         }
     }
   }
}
