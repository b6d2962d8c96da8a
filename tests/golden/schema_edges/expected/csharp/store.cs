
using System ;

namespace store
{


   public class Base
// -----------------------------------------------------------------------------
   {
   }


   public class Shelf : Base, store.Labeled, other.Named
// -----------------------------------------------------------------------------
   {
   private int           _move  ;
   private store.C_Shelf _shelf ;
   private string[]      _items ; // [] = [1..]

   public void clear()
     {
     // TODO: add your implementation here ...
     }

   public int move( int32 to  x )
     {
     return this._move ;
     }

   public store.C_Shelf shelf()
     {
     return this._shelf ;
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

   // This class's code for interface store.Labeled:

   private string _label ;

   public label
     {
     get {
         return this._label ;
         }

     set {
         this._label = value ;
         }
     }

   // This class's code for interface other.Named:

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


   public interface Labeled
// -----------------------------------------------------------------------------
   {
   public label { get ; set ; }
   }
}
