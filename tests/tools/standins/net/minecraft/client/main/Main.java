// Stands in for the main class of that name: reports how Java started it, then ends.
package net.minecraft.client.main;

public class Main {
  public static void main(String[] args) throws Exception {
    quenvar.standin.Report.write(Main.class, args);
  }
}
