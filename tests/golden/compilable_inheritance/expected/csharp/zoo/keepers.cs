
using System ;

namespace zoo.keepers
{


   public class Keeper : global::zoo.Pet
// -----------------------------------------------------------------------------
   {
   protected global::zoo.Dog[] _pets ; // [] = [1..]

   public global::zoo.Dog[] pets
     {
     get {
         return this._pets ;
         }

     set {
         if ( value == null || value.Length < 1 )
            {
            throw new ArgumentException("pets: fewer than 1 elements");
            }
         this._pets = value ;
         }
     }

   public Keeper(string owner)
     {
     this._owner = owner ;
     }

   // This class's code for interface zoo.Pet:

   protected string _owner ;

   public void feed(int grams)
     {
     // TODO: add your implementation here ...
     }

   public string owner
     {
     get {
         return this._owner ;
         }

     set {
         this._owner = value ;
         }
     }

   // This class's code for interface zoo.Named:

   protected string _name ;

   public string name
     {
     get {
         return this._name ;
         }

     set {
         this._name = value ;
         }
     }

   public Keeper()
     {
     }
   }
}
