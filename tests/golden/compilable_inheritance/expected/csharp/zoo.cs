
using System ;

namespace zoo
{


   public abstract class AbstrAnimal : Named
// -----------------------------------------------------------------------------
   {
   protected string _speak ;
   protected int    _legs  = 4 ;

   public string speak()
     {
     return this._speak ;
     }

   public int legs
     {
     get {
         return this._legs ;
         }

     set {
         this._legs = value ;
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
   }


   public class Dog : AbstrAnimal, Pet
// -----------------------------------------------------------------------------
   {
   protected bool    _fetch ;

   public bool fetch(string thing)
     {
     return this._fetch ;
     }

   // This class's code for interface Pet:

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

   public Dog(string name)
     {
     this._name = name ;
     }

   // This class's code for interface zoo.Named:


   public Dog()
     {
     }
   }


   public class Puppy : Dog
// -----------------------------------------------------------------------------
   {
   protected short _age ;

   public short age
     {
     get {
         return this._age ;
         }

     set {
         this._age = value ;
         }
     }

   // This class's code for interface Pet:


   // This class's code for interface zoo.Named:

   public Puppy(string name)
     {
     this._name = name ;
     }

   // This class's code for interface zoo.Named:


   public Puppy()
     {
     }
   }


   public interface Named
// -----------------------------------------------------------------------------
   {
   string name { get ; set ; }
   }


   public interface Pet: Named
// -----------------------------------------------------------------------------
   {
   void feed(int grams) ;

   string owner { get ; set ; }
   }
}
