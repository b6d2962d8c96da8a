
using System ;

namespace shop
{


   public abstract class AbstrBase : Named
// -----------------------------------------------------------------------------
   {

   // This class's code for interface Named:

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


   public class Shop : AbstrBase
// -----------------------------------------------------------------------------
   {
   public void open()
     {
     // TODO: add your implementation here ...
     }

   // This class's code for interface Named:


   public Shop( string name  x )
     {
     this._name = name ;
     }
   }


   public interface Named
// -----------------------------------------------------------------------------
   {
   public name { get ; set ; }
   }
}
