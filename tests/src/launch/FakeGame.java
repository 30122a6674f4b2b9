// A stand-in for the game: reports how it was started, then behaves as FAKE_GAME_MODE says.
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.StandardCopyOption;

public class FakeGame {
  public static void main(String[] args) throws Exception {
    StringBuilder report = new StringBuilder();
    for (String a : args) report.append("arg=").append(a).append('\n');
    report.append("cwd=").append(new File(".").getCanonicalPath()).append('\n');
    report.append("pid=").append(ProcessHandle.current().pid()).append('\n');
    for (String a : ProcessHandle.current().info().arguments().orElse(new String[0])) {
      report.append("cmd=").append(a).append('\n');
    }
    report.append("library.path=").append(System.getProperty("java.library.path")).append('\n');
    for (String name : new String[] {"CURSEFORGE_API_KEY", "MICROSOFT_AUTH_CLIENT_ID"}) {
      report.append("env.").append(name).append('=').append(System.getenv(name)).append('\n');
    }
    String path = System.getenv("FAKE_GAME_REPORT");
    if (path != null) {
      File tmp = new File(path + ".tmp");
      Files.write(tmp.toPath(), report.toString().getBytes(StandardCharsets.UTF_8));
      Files.move(tmp.toPath(), new File(path).toPath(), StandardCopyOption.ATOMIC_MOVE);
    }
    System.out.println("fake game main");
    String mode = String.valueOf(System.getenv("FAKE_GAME_MODE"));
    if (mode.equals("fail")) {
      System.err.println("boom");
      System.exit(1);
    } else if (mode.equals("big")) {
      StringBuilder text = new StringBuilder();
      while (text.length() < 7000) text.append("游戏输出");
      byte[] bytes = text.toString().getBytes(StandardCharsets.UTF_8);
      System.err.write(bytes, 0, bytes.length);
      System.err.flush();
      System.exit(1);
    } else if (mode.equals("sleep")) {
      Thread.sleep(600000);
    }
  }
}
