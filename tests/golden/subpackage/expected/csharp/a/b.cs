
using System ;

namespace a.b
{


   public class Inner
// -----------------------------------------------------------------------------
   {
   }
}
