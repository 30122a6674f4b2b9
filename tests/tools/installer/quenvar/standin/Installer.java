// Stands in for a loader installer run as "java -jar installer.jar FLAG ROOT": like the real
// one it needs the launcher's profile file in ROOT, then it leaves its outputs there (a copy of
// the tree STANDIN_INSTALLER_OUTPUTS names, prepared by the test) and notes that it ran.
package quenvar.standin;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.stream.Stream;

public class Installer {
  public static void main(String[] args) throws Exception {
    if (args.length != 2 || !(args[0].equals("--installClient") || args[0].equals("--install-client"))) System.exit(2);
    Path root = Paths.get(args[1]);
    if (!Files.isRegularFile(root.resolve("launcher_profiles.json"))) System.exit(3);
    Path outputs = Paths.get(System.getenv("STANDIN_INSTALLER_OUTPUTS"));
    try (Stream<Path> files = Files.walk(outputs)) {
      for (Path from : (Iterable<Path>) files::iterator) {
        Path to = root.resolve(outputs.relativize(from).toString());
        if (Files.isDirectory(from)) {
          Files.createDirectories(to);
        } else {
          Files.copy(from, to, StandardCopyOption.REPLACE_EXISTING);
        }
      }
    }
    Files.write(root.resolve(".standin-installer-runs"), (args[0] + "\n").getBytes("UTF-8"),
                StandardOpenOption.CREATE, StandardOpenOption.APPEND);
  }
}
