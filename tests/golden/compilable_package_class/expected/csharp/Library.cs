
using System ;

namespace Library
{


   public class Book
// -----------------------------------------------------------------------------
   {
   protected Library           _library ;
   protected string            _title   ;

   public Library library
     {
     get {
         return this._library ;
         }

     set {
         this._library = value ;
         }
     }

   public string title
     {
     get {
         return this._title ;
         }

     set {
         this._title = value ;
         }
     }
   }


   public class Library
// -----------------------------------------------------------------------------
   {
   protected Book[]           _books ;
   protected string           _name  ;

   public Book[] books
     {
     get {
         return this._books ;
         }

     set {
         this._books = value ;
         }
     }

   public string name
     {
     get {
         return this._name ;
         }

     set {
         this._name = value ;
         }
     }
   }
}
