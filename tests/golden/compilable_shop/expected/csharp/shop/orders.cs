
using System ;

namespace shop.orders
{


   public class Order : global::lib.docs.Document
// -----------------------------------------------------------------------------
   {
   protected string[] _lines  ; // [] = [1..]
   protected global::System.DateTime _placed ;

   public Order(int number, out int status)
     {
     // TODO: add your implementation here ...
     status = default(int) ;
     }

   public string[] lines
     {
     get {
         return this._lines ;
         }

     set {
         if ( value == null || value.Length < 1 )
            {
            throw new ArgumentException("lines: fewer than 1 elements");
            }
         this._lines = value ;
         }
     }

   public global::System.DateTime placed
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

   public Order()
     {
     }
   }
}
