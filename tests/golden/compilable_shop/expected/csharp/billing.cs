
using System ;

namespace billing
{


   public class Invoice : Payable
// -----------------------------------------------------------------------------
   {
   protected bool    _pay    ;
   protected bool    _paid   = false ;
   protected double  _amount = 0 ;

   public bool pay(ref global::lib.money.Currency money)
     {
     return this._pay ;
     }

   public bool paid
     {
     get {
         return this._paid ;
         }

     set {
         this._paid = value ;
         }
     }

   public double amount
     {
     get {
         return this._amount ;
         }

     set {
         this._amount = value ;
         }
     }

   // This class's code for interface Payable:

   protected global::System.DateTime _due ;

   public void settle(double amount, out bool done, ref string receipt)
     {
     // TODO: add your implementation here ...
     done = default(bool) ;
     }

   public global::System.DateTime due()
     {
     return this._due ;
     }

   // This class's code for interface shop.Named:

   protected string _name ;

   public string name
     {
     get {
         return this._name ;
         }

     set {
         this._name = value ;
         }
     }

   public Invoice(string name)
     {
     this._name = name ;
     }

   public Invoice()
     {
     }
   }


   public interface Payable: global::shop.Named
// -----------------------------------------------------------------------------
   {
   void settle(double amount, out bool done, ref string receipt) ;

   global::System.DateTime due() ;
   }
}
