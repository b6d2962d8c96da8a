
using System ;

namespace a
{


   public class Outer
// -----------------------------------------------------------------------------
   {
   }
}
