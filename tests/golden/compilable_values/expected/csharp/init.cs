
using System ;

namespace init
{


   public class Settings
// -----------------------------------------------------------------------------
   {
   protected float   _whole  = 2f ;
   protected double  _delta  = -1.5 ;
   protected char    _letter = 'x' ;
   protected bool    _on     = true ;
   protected string  _name   = "none" ;
   protected decimal _price  = 9.99m ;
   protected long    _big    = 10000000000 ;
   protected int     _count  = 3 ;
   protected float   _ratio  = 0.5f ;

   public float whole
     {
     get {
         return this._whole ;
         }

     set {
         this._whole = value ;
         }
     }

   public double delta
     {
     get {
         return this._delta ;
         }

     set {
         this._delta = value ;
         }
     }

   public char letter
     {
     get {
         return this._letter ;
         }

     set {
         this._letter = value ;
         }
     }

   public bool on
     {
     get {
         return this._on ;
         }

     set {
         this._on = value ;
         }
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

   public decimal price
     {
     get {
         return this._price ;
         }

     set {
         this._price = value ;
         }
     }

   public long big
     {
     get {
         return this._big ;
         }

     set {
         this._big = value ;
         }
     }

   public int count
     {
     get {
         return this._count ;
         }

     set {
         this._count = value ;
         }
     }

   public float ratio
     {
     get {
         return this._ratio ;
         }

     set {
         this._ratio = value ;
         }
     }
   }
}
