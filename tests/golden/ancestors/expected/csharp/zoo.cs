
using System ;

namespace zoo
{


   public class Animal : Named
// -----------------------------------------------------------------------------
   {

   // This class's code for interface Named:

   public Animal( string name  x )
     {
     this._name = name ;
     }
   }


   public class Bird : Animal, Flying
// -----------------------------------------------------------------------------
   {

   // This class's code for interface Flying:

   public Bird( int32 wings  x )
     {
     this._wings = wings ;
     }

   // This class's code for interface Named:

   public Bird( string name  x )
     {
     this._name = name ;
     }
   }


   public class Parrot : Bird
// -----------------------------------------------------------------------------
   {

   // This class's code for interface Flying:

   public Parrot( int32 wings  x )
     {
     this._wings = wings ;
     }

   // This class's code for interface Named:

   public Parrot( string name  x )
     {
     this._name = name ;
     }
   }


   public interface Flying
// -----------------------------------------------------------------------------
   {
   }


   public interface Named
// -----------------------------------------------------------------------------
   {
   }
}
