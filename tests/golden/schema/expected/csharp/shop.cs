
using System ;

namespace shop
{


   public class Base
// -----------------------------------------------------------------------------
   {
   }


   public class Item : Base, shop.Named
// -----------------------------------------------------------------------------
   {
   private string  _label ;
   private int     _total ;
   private double  _price ;

   public string label()
     {
     return this._label ;
     }

   public int total( int32 count  x )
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

   // This class's code for interface shop.Named:

   private string _title ;

   public title
     {
     get {
         return this._title ;
         }

     set {
         this._title = value ;
         }
     }
   }


   public interface Named
// -----------------------------------------------------------------------------
   {
   public title { get ; set ; }
   }
}
