
using System ;

namespace shop
{


   public abstract class AbstrProduct : Named
// -----------------------------------------------------------------------------
   {
   protected string  _describe ;
   protected double  _price    = 0 ;
   protected string  _sku      ;

   public string describe()
     {
     return this._describe ;
     }

   public double price
     {
     get {
         return this._price ;
         }

     set {
         this._price = value ;
         }
     }

   public string sku
     {
     get {
         return this._sku ;
         }

     set {
         this._sku = value ;
         }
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
   }


   public class Book : AbstrProduct
// -----------------------------------------------------------------------------
   {
   protected string[] _tags   ; // [] = [1..]
   protected int      _pages  = 0 ;
   protected string   _author ;

   public string[] tags
     {
     get {
         return this._tags ;
         }

     set {
         if ( value == null || value.Length < 1 )
            {
            throw new ArgumentException("tags: fewer than 1 elements");
            }
         this._tags = value ;
         }
     }

   public int pages
     {
     get {
         return this._pages ;
         }

     set {
         this._pages = value ;
         }
     }

   public string author
     {
     get {
         return this._author ;
         }

     set {
         this._author = value ;
         }
     }

   // This class's code for interface shop.Named:

   public Book(string name)
     {
     this._name = name ;
     }

   public Book()
     {
     }
   }


   public class Cart : Priced
// -----------------------------------------------------------------------------
   {
   protected bool          _remove ;
   protected global::lib.people.Customer _owner  ;
   protected Book[]        _items  ; // [] = [1..]

   public bool remove(Book book, out int left)
     {
     left = default(int) ;
     return this._remove ;
     }

   public void clear()
     {
     // TODO: add your implementation here ...
     }

   public void add(Book book)
     {
     // TODO: add your implementation here ...
     }

   public Cart(string owner)
     {
     }

   public global::lib.people.Customer owner
     {
     get {
         return this._owner ;
         }

     set {
         this._owner = value ;
         }
     }

   public Book[] items
     {
     get {
         return this._items ;
         }

     set {
         if ( value == null || value.Length < 1 )
            {
            throw new ArgumentException("items: fewer than 1 elements");
            }
         this._items = value ;
         }
     }

   // This class's code for interface shop.Priced:

   protected double  _discount ;
   protected double  _total    ;

   public double discount(double rate, ref double rounding)
     {
     return this._discount ;
     }

   public double total()
     {
     return this._total ;
     }

   public Cart()
     {
     }
   }


   public interface Named
// -----------------------------------------------------------------------------
   {
   string name { get ; set ; }
   }


   public interface Priced
// -----------------------------------------------------------------------------
   {
   double discount(double rate, ref double rounding) ;

   double total() ;
   }
}
