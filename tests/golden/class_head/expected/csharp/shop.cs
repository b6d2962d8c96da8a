
using System ;

namespace shop
{


   public abstract class AbstrShop
// -----------------------------------------------------------------------------
   {
   }


   public class Shop : Store, Priced, Named
// -----------------------------------------------------------------------------
   {

   // This class's code for interface Priced:


   // This class's code for interface Named:

   }


   public class Store
// -----------------------------------------------------------------------------
   {
   }


   public interface Named
// -----------------------------------------------------------------------------
   {
   }


   public interface Priced
// -----------------------------------------------------------------------------
   {
   }
}
