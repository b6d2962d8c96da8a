
using System ;

namespace shop
{


   public abstract class AbstrThing
// -----------------------------------------------------------------------------
   {
   private short _size ;

   public void reset()
     {
     // TODO: add your implementation here ...
     }

   public size
     {
     get {
         return this._size ;
         }

     set {
         this._size = value ;
         }
     }
   }


   public class Order
// -----------------------------------------------------------------------------
   {
   private string   _note     = none ;
   private int8[]   _flags    ; // [] = [1..]
   private Customer _customer ;
   private int      _count    = 0 ;
   private string[] _lines    ; // [] = [1..]

   public void send( string to  x )
     {
     // TODO: add your implementation here ...
     }

   public Order( Customer who  x )
     {
     // TODO: add your implementation here ...
     }

   public Order
            (
              int32 a
            , int32 count
            )
     {
     this._a     = a     ;
     this._count = count ;
     }

   public string note()
     {
     return this._note ;
     }

   public int8[1..] flags()
     {
     return this._flags ;
     }

   public customer
     {
     get {
         return this._customer ;
         }

     set {
         this._customer = value ;
         }
     }

   public count
     {
     get {
         return this._count ;
         }

     set {
         this._count = value ;
         }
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
   }
}
