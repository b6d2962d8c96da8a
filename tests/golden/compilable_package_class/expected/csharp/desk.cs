
using System ;

namespace desk
{


   public class Desk
// -----------------------------------------------------------------------------
   {
   protected global::Library.Loans.Loan[] _open ;
   protected global::Library.Library _home ;

   public global::Library.Loans.Loan[] open
     {
     get {
         return this._open ;
         }

     set {
         this._open = value ;
         }
     }

   public global::Library.Library home
     {
     get {
         return this._home ;
         }

     set {
         this._home = value ;
         }
     }
   }
}
