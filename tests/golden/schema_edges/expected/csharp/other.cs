
using System ;

namespace other
{


   public interface Named
// -----------------------------------------------------------------------------
   {
   public name { get ; set ; }
   }
}
