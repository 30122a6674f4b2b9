// What a stand-in main class writes to STANDIN_REPORT: which class Java started, its class path,
// its arguments, the whole command line and, from a runtime the test served, that runtime's java,
// so a test can hold them to the documents.
package quenvar.standin;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;

public final class Report {
  private Report() {}

  public static void write(Class<?> main, String[] args) throws Exception {
    StringBuilder report = new StringBuilder();
    report.append("main=").append(main.getName()).append('\n');
    report.append("classpath=").append(System.getProperty("java.class.path")).append('\n');
    for (String a : args) report.append("arg=").append(a).append('\n');
    // Set by a runtime that passes for another Java version, naming its own bin/java.
    String java = System.getenv("STANDIN_JAVA");
    if (java != null) report.append("java=").append(java).append('\n');
    // Read whole from the kernel: ProcessHandle gives nothing for a command line as long as a
    // game's. The program itself is left out.
    String[] command = new String(Files.readAllBytes(Paths.get("/proc/self/cmdline")), StandardCharsets.UTF_8).split("\0");
    for (int i = 1; i < command.length; ++i) report.append("cmd=").append(command[i]).append('\n');
    String path = System.getenv("STANDIN_REPORT");
    if (path == null) return;
    // Written whole under another name first, so a waiting test never reads half a report.
    File tmp = new File(path + ".tmp");
    Files.write(tmp.toPath(), report.toString().getBytes(StandardCharsets.UTF_8));
    Files.move(tmp.toPath(), new File(path).toPath(), StandardCopyOption.ATOMIC_MOVE);
  }
}
