
using System ;

namespace @base
{


   public class Note : @event
// -----------------------------------------------------------------------------
   {
   protected string         _string ;
   protected @event[]       _for    ; // [] = [1..]

   public string @string
     {
     get {
         return this._string ;
         }

     set {
         this._string = value ;
         }
     }

   public @event[] @for
     {
     get {
         return this._for ;
         }

     set {
         if ( value == null || value.Length < 1 )
            {
            throw new ArgumentException("for: fewer than 1 elements");
            }
         this._for = value ;
         }
     }

   // This class's code for interface base.lock:

   }


   public class @event : @lock
// -----------------------------------------------------------------------------
   {
   protected bool    _lock    ;
   protected string  _when    ;
   protected bool    _default ;

   public @event(string when, bool @default)
     {
     this._when    = when    ;
     this._default = @default ;
     }

   public void @class(@event @this)
     {
     // TODO: add your implementation here ...
     }

   public bool @lock(int @params, out string @out, ref long @ref)
     {
     @out = default(string) ;
     return this._lock ;
     }

   public string when
     {
     get {
         return this._when ;
         }

     set {
         this._when = value ;
         }
     }

   public bool @default
     {
     get {
         return this._default ;
         }

     set {
         this._default = value ;
         }
     }

   // This class's code for interface base.lock:

   protected int   _object ;

   public int @object
     {
     get {
         return this._object ;
         }

     set {
         this._object = value ;
         }
     }

   public @event()
     {
     }
   }


   public interface @lock
// -----------------------------------------------------------------------------
   {
   int @object { get ; set ; }

   bool @lock(int @params, out string @out, ref long @ref) ;
   }
}
