// Stands in for the main class of that name: reports how Java started it, then ends.
package cpw.mods.bootstraplauncher;

public class BootstrapLauncher {
  public static void main(String[] args) throws Exception {
    quenvar.standin.Report.write(BootstrapLauncher.class, args);
  }
}
