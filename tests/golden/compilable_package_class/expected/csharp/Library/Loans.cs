
using System ;

namespace Library.Loans
{


   public class Loan
// -----------------------------------------------------------------------------
   {
   protected global::System.DateTime _due     ;
   protected global::Library.Book _book    ;
   protected global::Library.Library _library ;

   public global::System.DateTime due
     {
     get {
         return this._due ;
         }

     set {
         this._due = value ;
         }
     }

   public global::Library.Book book
     {
     get {
         return this._book ;
         }

     set {
         this._book = value ;
         }
     }

   public global::Library.Library library
     {
     get {
         return this._library ;
         }

     set {
         this._library = value ;
         }
     }
   }
}
