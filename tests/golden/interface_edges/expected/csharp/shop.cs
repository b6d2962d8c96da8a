
using System ;

namespace shop
{


   public interface Empty
// -----------------------------------------------------------------------------
   {
   }


   public interface Mixed
// -----------------------------------------------------------------------------
   {
   public last { get ; set ; }

   public int32 first() ;
   }
}
