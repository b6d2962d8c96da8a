
using System ;

namespace people
{


   public class Doc : Identified
// -----------------------------------------------------------------------------
   {
   protected string _title ;
   protected string _id    ;

   public string title
     {
     get {
         return this._title ;
         }

     set {
         this._title = value ;
         }
     }

   public string id
     {
     get {
         return this._id ;
         }

     set {
         this._id = value ;
         }
     }

   // This class's code for interface people.Identified:

   }


   public class Member : Person, Named
// -----------------------------------------------------------------------------
   {
   protected int   _number ;

   public int number
     {
     get {
         return this._number ;
         }

     set {
         this._number = value ;
         }
     }

   // This class's code for interface people.Named:

   public Member(string name)
     {
     this._name = name ;
     }

   // This class's code for interface people.Aged:


   // This class's code for interface people.Named:


   // This class's code for interface people.Named:


   // This class's code for interface people.Named:


   public Member()
     {
     }
   }


   public class Party : Named
// -----------------------------------------------------------------------------
   {
   protected global::System.DateTime _since ;

   public global::System.DateTime since
     {
     get {
         return this._since ;
         }

     set {
         this._since = value ;
         }
     }

   // This class's code for interface people.Named:

   protected bool    _rename ;
   protected string  _name   ;

   public bool rename(string name)
     {
     return this._rename ;
     }

   public string name
     {
     get {
         return this._name ;
         }

     set {
         this._name = value ;
         }
     }

   public Party(string name)
     {
     this._name = name ;
     }

   public Party()
     {
     }
   }


   public class Person : Party, Aged, Named
// -----------------------------------------------------------------------------
   {
   protected string _id ;

   public string id
     {
     get {
         return this._id ;
         }

     set {
         this._id = value ;
         }
     }

   // This class's code for interface people.Aged:

   protected int   _age ;

   public int age
     {
     get {
         return this._age ;
         }

     set {
         this._age = value ;
         }
     }

   // This class's code for interface people.Named:

   public Person(string name)
     {
     this._name = name ;
     }

   // This class's code for interface people.Named:


   // This class's code for interface people.Named:


   public Person()
     {
     }
   }


   public interface Aged: Named
// -----------------------------------------------------------------------------
   {
   int age { get ; set ; }
   }


   public interface Identified
// -----------------------------------------------------------------------------
   {
   string id { get ; set ; }
   }


   public interface Named
// -----------------------------------------------------------------------------
   {
   bool rename(string name) ;

   string name { get ; set ; }
   }
}
