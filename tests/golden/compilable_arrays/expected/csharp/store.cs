
using System ;

namespace store
{


   public class Box
// -----------------------------------------------------------------------------
   {
   protected float   _weight ;

   public float weight
     {
     get {
         return this._weight ;
         }

     set {
         this._weight = value ;
         }
     }
   }


   public class Shelf
// -----------------------------------------------------------------------------
   {
   protected long[]        _sizes  ;
   protected string[]      _labels ; // [] = [1..]
   protected Box[]         _boxes  ; // [] = [1..]
   protected double[]      _pair   ;
   protected int[]         _counts ;
   protected string[]      _items  ; // [] = [1..]

   public long[] sizes(int[] from)
     {
     return this._sizes ;
     }

   public string[] labels()
     {
     return this._labels ;
     }

   public Box[] boxes
     {
     get {
         return this._boxes ;
         }

     set {
         if ( value == null || value.Length < 1 )
            {
            throw new ArgumentException("boxes: fewer than 1 elements");
            }
         this._boxes = value ;
         }
     }

   public double[] pair
     {
     get {
         return this._pair ;
         }

     set {
         this._pair = value ;
         }
     }

   public int[] counts
     {
     get {
         return this._counts ;
         }

     set {
         this._counts = value ;
         }
     }

   public string[] items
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
   }
}
