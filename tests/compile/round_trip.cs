// The round trip of the classes tarvo --compilable writes for XML packages,
// compiled with them and run with mono by compile_test.cc.
//
//   round_trip.exe write <folder>
//     Every public class that is not abstract and carries an XmlType
//     namespace of tarvo's is made, every property it writes filled with
//     sample values (a class-typed one with an object of its own, to a
//     depth of three), serialized with XmlSerializer into <folder>/<Name>.xml,
//     read back and serialized again: a second text unlike the first is a
//     fault.  <folder>/manifest lists "<file> <namespace>" a line, for the
//     schema validation that follows.
//   round_trip.exe read <Type> <file>
//     Reads the document into the class (namespace.Name) and prints every
//     value it holds, a "path=value" line each.
//
// The exit code is 0, or 1 after a fault (named on standard error).
using System;
using System.Collections.Generic;
using System.ComponentModel;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text;
using System.Xml;
using System.Xml.Serialization;

public static class RoundTrip
{
    const string NamespaceBase = "http://tarvo.example/";

    static Type[] types;

    public static int Main(string[] args)
    {
        types = typeof(RoundTrip).Assembly.GetTypes();
        try
        {
            if (args.Length == 2 && args[0] == "write")
            {
                return WriteAll(args[1]);
            }
            if (args.Length == 3 && args[0] == "read")
            {
                return Read(args[1], args[2]);
            }
            Console.Error.WriteLine("usage: round_trip.exe write <folder> | read <Type> <file>");
            return 2;
        }
        catch (Exception e)
        {
            Console.Error.WriteLine(e.ToString());
            return 1;
        }
    }

    static string NamespaceOf(Type t)
    {
        var a = (XmlTypeAttribute)Attribute.GetCustomAttribute(t, typeof(XmlTypeAttribute), false);
        return a != null && a.Namespace != null && a.Namespace.StartsWith(NamespaceBase) ? a.Namespace : null;
    }

    static int WriteAll(string folder)
    {
        int faults = 0;
        var manifest = new StringBuilder();
        foreach (Type t in types.OrderBy(x => x.FullName))
        {
            if (!t.IsClass || !t.IsPublic || t.IsAbstract || NamespaceOf(t) == null)
            {
                continue;
            }
            string file = t.FullName + ".xml";
            try
            {
                object sample = Make(t, 0, 1);
                var serializer = new XmlSerializer(t);
                string first = Write(serializer, sample);
                object back = serializer.Deserialize(new MemoryStream(Encoding.UTF8.GetBytes(first)));
                string second = Write(serializer, back);
                File.WriteAllText(Path.Combine(folder, file), first);
                manifest.Append(file).Append(' ').Append(NamespaceOf(t)).Append('\n');
                if (first != second)
                {
                    Console.Error.WriteLine(t.FullName + ": read back and written again, it differs:\n" + first + "\n---\n" + second);
                    ++faults;
                }
            }
            catch (Exception e)
            {
                Console.Error.WriteLine(t.FullName + ": " + e);
                ++faults;
            }
        }
        File.WriteAllText(Path.Combine(folder, "manifest"), manifest.ToString());
        return faults == 0 ? 0 : 1;
    }

    static string Write(XmlSerializer serializer, object o)
    {
        var bytes = new MemoryStream();
        var settings = new XmlWriterSettings { Indent = true, Encoding = new UTF8Encoding(false) };
        using (XmlWriter w = XmlWriter.Create(bytes, settings))
        {
            serializer.Serialize(w, o);
        }
        return Encoding.UTF8.GetString(bytes.ToArray());
    }

    // The properties the serializer writes: public, read and written, not
    // kept out, and not a string stand-in for another.
    static IEnumerable<PropertyInfo> Written(Type t)
    {
        foreach (PropertyInfo p in t.GetProperties(BindingFlags.Public | BindingFlags.Instance))
        {
            if (!p.CanRead || !p.CanWrite || p.GetIndexParameters().Length != 0)
            {
                continue;
            }
            if (Attribute.IsDefined(p, typeof(XmlIgnoreAttribute)) && !HasStandIn(t, p))
            {
                continue;
            }
            if (Attribute.IsDefined(p, typeof(EditorBrowsableAttribute)))
            {
                continue;
            }
            yield return p;
        }
    }

    static bool HasStandIn(Type t, PropertyInfo p)
    {
        return t.GetProperty(p.Name + "Xml") != null;
    }

    static object Make(Type t, int depth, int seed)
    {
        if (t.IsArray)
        {
            Type e = t.GetElementType();
            if (e == typeof(byte))
            {
                return new byte[] { 1, 2, (byte)seed };
            }
            Array a = Array.CreateInstance(e, 2);
            for (int i = 0; i < 2; ++i)
            {
                object v = Make(e, depth, seed + i);
                if (v == null)
                {
                    return null;
                }
                a.SetValue(v, i);
            }
            return a;
        }
        Type under = Nullable.GetUnderlyingType(t);
        if (under != null)
        {
            return Make(under, depth, seed);
        }
        if (t == typeof(string)) return "text " + seed;
        if (t == typeof(bool)) return seed % 2 == 1;
        if (t == typeof(char)) return (char)('A' + seed % 26);
        if (t == typeof(sbyte)) return (sbyte)(-seed);
        if (t == typeof(byte)) return (byte)(200 + seed);
        if (t == typeof(short)) return (short)(-300 - seed);
        if (t == typeof(ushort)) return (ushort)(60000 + seed);
        if (t == typeof(int)) return -70000 - seed;
        if (t == typeof(uint)) return 4000000000u + (uint)seed;
        if (t == typeof(long)) return -9000000000000000000L - seed;
        if (t == typeof(ulong)) return 18000000000000000000UL + (ulong)seed;
        if (t == typeof(float)) return 1.5f + seed;
        if (t == typeof(double)) return 0.1 + seed;
        if (t == typeof(decimal)) return 12345678901234.5678m + seed; // 18 digits: what every validator takes
        if (t == typeof(DateTime)) return new DateTime(2024, 2, 29, 13, 45, 10 + seed, DateTimeKind.Utc);
        if (t == typeof(DateTimeOffset)) return new DateTimeOffset(2024, 2, 29, 13, 45, 10 + seed, TimeSpan.FromHours(2));
        if (t == typeof(TimeSpan)) return new TimeSpan(1, 30, seed);
        if (t == typeof(Guid)) return new Guid("6f9619ff-8b86-d011-b42d-00c04fc964f" + (seed % 10));
        if (t == typeof(Uri)) return new Uri("http://tarvo.example/item/" + seed);
        if (t == typeof(object) || t.IsInterface || depth >= 3)
        {
            return null;
        }
        if (t.IsClass)
        {
            Type made = t;
            if (t.IsAbstract)
            {
                made = types.Where(x => t.IsAssignableFrom(x) && !x.IsAbstract && x.IsPublic).OrderBy(x => x.FullName).FirstOrDefault();
                if (made == null)
                {
                    return null;
                }
            }
            object o = Activator.CreateInstance(made);
            foreach (PropertyInfo p in Written(made))
            {
                object v = Make(p.PropertyType, depth + 1, seed + 1);
                if (v != null)
                {
                    p.SetValue(o, v, null);
                }
            }
            return o;
        }
        return null;
    }

    static int Read(string typeName, string file)
    {
        Type t = types.First(x => x.FullName == typeName);
        var serializer = new XmlSerializer(t);
        object o;
        using (var reader = XmlReader.Create(file))
        {
            o = serializer.Deserialize(reader);
        }
        var lines = new List<string>();
        Print(o, t.Name, lines, 0);
        foreach (string line in lines)
        {
            Console.WriteLine(line);
        }
        return 0;
    }

    static string Text(object v)
    {
        if (v is DateTime) return XmlConvert.ToString((DateTime)v, XmlDateTimeSerializationMode.RoundtripKind);
        if (v is DateTimeOffset) return XmlConvert.ToString((DateTimeOffset)v);
        if (v is TimeSpan) return XmlConvert.ToString((TimeSpan)v);
        if (v is bool) return (bool)v ? "true" : "false";
        if (v is byte[]) return Convert.ToBase64String((byte[])v);
        if (v is char) return ((char)v).ToString();
        if (v is IFormattable) return ((IFormattable)v).ToString(null, CultureInfo.InvariantCulture);
        return v.ToString();
    }

    static void Print(object o, string path, List<string> lines, int depth)
    {
        if (o == null)
        {
            lines.Add(path + "=null");
            return;
        }
        Type t = o.GetType();
        if (t == typeof(string) || t.IsValueType || t == typeof(Uri) || t == typeof(byte[]))
        {
            lines.Add(path + "=" + Text(o));
            return;
        }
        if (t.IsArray)
        {
            var a = (Array)o;
            for (int i = 0; i < a.Length; ++i)
            {
                Print(a.GetValue(i), path + "[" + i + "]", lines, depth);
            }
            return;
        }
        if (depth > 8)
        {
            return;
        }
        foreach (PropertyInfo p in Written(t).OrderBy(x => x.Name))
        {
            Print(p.GetValue(o, null), path + "." + p.Name, lines, depth + 1);
        }
    }
}
