
using System ;

namespace billing
{


   public class Invoice : Payable
// -----------------------------------------------------------------------------
   {
   private bool    _pay    ;
   private bool    _paid   = false ;
   private double  _amount = 0 ;

   public bool pay( Currency money  x )
     {
     return this._pay ;
     }

   public paid
     {
     get {
         return this._paid ;
         }

     set {
         this._paid = value ;
         }
     }

   public amount
     {
     get {
         return this._amount ;
         }

     set {
         this._amount = value ;
         }
     }

   // This class's code for interface Payable:

   private DateTime _due ;

   public void settle
            (
              float64 amount
            , boolean done
            , string receipt
            )
     {
     // TODO: add your implementation here ...
     }

   public DateTime due()
     {
     return this._due ;
     }
   }


   public interface Payable: Named
// -----------------------------------------------------------------------------
   {
   public void settle
            (
              float64 amount
            , boolean done
            , string receipt
            ) ;

   public DateTime due() ;
   }
}
