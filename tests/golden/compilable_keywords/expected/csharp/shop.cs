
using System ;

namespace shop
{


   public class Order
// -----------------------------------------------------------------------------
   {
   protected global::@base.Note[] _notes ;
   protected global::@base.@event _owner ;

   public void @void()
     {
     // TODO: add your implementation here ...
     }

   public global::@base.Note[] notes
     {
     get {
         return this._notes ;
         }

     set {
         this._notes = value ;
         }
     }

   public global::@base.@event owner
     {
     get {
         return this._owner ;
         }

     set {
         this._owner = value ;
         }
     }
   }
}
