
using System ;

namespace shop.orders
{


   public class Order : Document
// -----------------------------------------------------------------------------
   {
   private string[] _lines  ; // [] = [1..]
   private DateTime _placed ;

   public Order
            (
              int32 number
            , int32 status
            )
     {
     // TODO: add your implementation here ...
     }

   public lines
     {
     get {
         return this._lines ;
         }

     set {
         if ( value.length() < 1 )
            {
            throw new ArrayTooShortException();
            }
   
         this._lines = value ;
         }
     }

   public placed
     {
     get {
         return this._placed ;
         }

     set {
         this._placed = value ;
         }
     }

   public void ship()
     {
     // TODO: add your implementation here ...
     }
   }
}
