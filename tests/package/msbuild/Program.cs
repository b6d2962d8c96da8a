// Uses the classes that tarvo wrote from shop.jyn.
public static class Program
{
  public static int Main()
  {
    var item = new shop.Item();
    item.name = "tea";
    System.Console.WriteLine(item.name);
    return 0;
  }
}
