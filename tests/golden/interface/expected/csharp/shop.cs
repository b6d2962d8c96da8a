
using System ;

namespace shop
{


   public interface Priced: Named
// -----------------------------------------------------------------------------
   {
   public void clear() ;

   public float64 discount( float64 rate  x ) ;

   public price { get ; set ; }
   }
}
