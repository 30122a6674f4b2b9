// Stands in for the main class of that name: reports how Java started it, then ends.
package org.quiltmc.loader.impl.launch.knot;

public class KnotClient {
  public static void main(String[] args) throws Exception {
    quenvar.standin.Report.write(KnotClient.class, args);
  }
}
