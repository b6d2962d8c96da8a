
using System ;

namespace calc
{


   public class Solver : Solving
// -----------------------------------------------------------------------------
   {
   protected int     _tries ;
   protected double  _solve ;

   public int tries
     {
     get {
         return this._tries ;
         }

     set {
         this._tries = value ;
         }
     }

   public Solver(int limit, out string log)
     {
     // TODO: add your implementation here ...
     log = default(string) ;
     }

   public void reset(out bool done)
     {
     // TODO: add your implementation here ...
     done = default(bool) ;
     }

   public double solve(double a, out double root, ref int steps)
     {
     root = default(double) ;
     return this._solve ;
     }

   // This class's code for interface Solving:

   protected double  _estimate ;

   public void check(string what, out int code)
     {
     // TODO: add your implementation here ...
     code = default(int) ;
     }

   public double estimate(ref double guess)
     {
     return this._estimate ;
     }

   public Solver()
     {
     }
   }


   public interface Solving
// -----------------------------------------------------------------------------
   {
   void check(string what, out int code) ;

   double estimate(ref double guess) ;
   }
}
