
using System ;

namespace shop
{


   public abstract class AbstrProduct : shop.Named
// -----------------------------------------------------------------------------
   {
   private string  _describe ;
   private double  _price    = 0 ;
   private string  _sku      ;

   public string describe()
     {
     return this._describe ;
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

   public sku
     {
     get {
         return this._sku ;
         }

     set {
         this._sku = value ;
         }
     }

   // This class's code for interface shop.Named:

   private string _name ;

   public name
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
   private string[] _tags   ; // [] = [1..]
   private int      _pages  = 0 ;
   private string   _author ;

   public tags
     {
     get {
         return this._tags ;
         }

     set {
         if ( value.length() < 1 )
            {
            throw new ArrayTooShortException();
            }
   
         this._tags = value ;
         }
     }

   public pages
     {
     get {
         return this._pages ;
         }

     set {
         this._pages = value ;
         }
     }

   public author
     {
     get {
         return this._author ;
         }

     set {
         this._author = value ;
         }
     }

   // This class's code for interface shop.Named:


   public Book( string name  x )
     {
     this._name = name ;
     }
   }


   public class Cart : shop.Priced
// -----------------------------------------------------------------------------
   {
   private bool          _remove ;
   private Customer      _owner  ;
   private shop.C_Book[] _items  ; // [] = [1..]

   public bool remove
            (
              shop.C_Book book
            , int32 left
            )
     {
     return this._remove ;
     }

   public void clear()
     {
     // TODO: add your implementation here ...
     }

   public void add( shop.C_Book book  x )
     {
     // TODO: add your implementation here ...
     }

   public Cart( string owner  x )
     {
     this._owner = owner ;
     }

   public owner
     {
     get {
         return this._owner ;
         }

     set {
         this._owner = value ;
         }
     }

   public items
     {
     get {
         return this._items ;
         }

     set {
         if ( value.length() < 1 )
            {
            throw new ArrayTooShortException();
            }
   
         this._items = value ;
         }
     }

   // This class's code for interface shop.Priced:

   private double  _discount ;
   private double  _total    ;

   public double discount
            (
              float64 rate
            , float64 rounding
            )
     {
     return this._discount ;
     }

   public double total()
     {
     return this._total ;
     }
   }


   public interface Named
// -----------------------------------------------------------------------------
   {
   public name { get ; set ; }
   }


   public interface Priced
// -----------------------------------------------------------------------------
   {
   public float64 discount
            (
              float64 rate
            , float64 rounding
            ) ;

   public float64 total() ;
   }
}
