package ruvo.test;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.*;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

// A stand-in for the resource-pack converter: same arguments, same output shape. A file
// "fake-mode.txt" inside each pack picks what it does; its second line, when present, names a
// path the mode uses.
public class FakeConverter {
  static final String MODE_FILE = "fake-mode.txt";

  public static void main(String[] args) throws Exception {
    Map<String, String> options = new HashMap<>();
    for (int i = 0; i + 1 < args.length; i += 2) options.put(args[i], args[i + 1]);
    Path input = Paths.get(options.get("--input"));
    String from = options.get("--from");
    String to = options.get("--to");
    List<Path> packs = new ArrayList<>();
    try (Stream<Path> entries = Files.list(input)) {
      entries.sorted().forEach(packs::add);
    }
    for (Path pack : packs) {
      String name = pack.getFileName().toString();
      if (name.equals("converter.log") || name.endsWith("_converted")) continue;
      String stem = name.endsWith(".zip") ? name.substring(0, name.length() - 4) : name;
      List<String> mode = readMode(pack);
      String argument = mode.size() > 1 ? mode.get(1).trim() : "";
      System.out.println("Converting " + name + " from " + from + " to " + to + " (" + mode.get(0) + ")");
      switch (mode.get(0).trim()) {
        case "fail": {
          StringBuilder noise = new StringBuilder();
          for (int i = 0; i < 2000; i++) noise.append((char) ('a' + i % 26));
          System.out.print(noise);
          System.out.flush();
          System.exit(1);
        }
        case "two-outputs":
          convert(pack, input.resolve(stem + "_converted"), from, to);
          convert(pack, input.resolve(stem + "_again_converted"), from, to);
          break;
        case "file-output":
          Files.write(input.resolve("x_converted"), "not a folder".getBytes(StandardCharsets.UTF_8));
          break;
        case "link-out": {
          Path outside = Paths.get(argument);
          convert(pack, outside, from, to);
          Files.createSymbolicLink(input.resolve(stem + "_converted"), outside);
          break;
        }
        case "hang":
          if (!argument.isEmpty()) {
            Files.write(Paths.get(argument), String.valueOf(ProcessHandle.current().pid()).getBytes(StandardCharsets.UTF_8));
          }
          Thread.sleep(Long.MAX_VALUE);
          break;
        case "block": {
          Path release = Paths.get(argument);
          Files.write(Paths.get(argument + ".started"), new byte[0]);
          while (!Files.exists(release)) Thread.sleep(20);
          convert(pack, input.resolve(stem + "_converted"), from, to);
          break;
        }
        default:
          convert(pack, input.resolve(stem + "_converted"), from, to);
      }
    }
    System.out.println("Done");
  }

  static List<String> readMode(Path pack) throws IOException {
    String text = "convert";
    if (Files.isDirectory(pack)) {
      Path file = pack.resolve(MODE_FILE);
      if (Files.isRegularFile(file)) text = new String(Files.readAllBytes(file), StandardCharsets.UTF_8);
    } else if (pack.toString().endsWith(".zip")) {
      try (ZipFile zip = new ZipFile(pack.toFile())) {
        ZipEntry entry = zip.getEntry(MODE_FILE);
        if (entry != null) {
          try (InputStream in = zip.getInputStream(entry)) {
            text = new String(in.readAllBytes(), StandardCharsets.UTF_8);
          }
        }
      }
    }
    List<String> lines = new ArrayList<>(Arrays.asList(text.split("\n")));
    if (lines.isEmpty() || lines.get(0).trim().isEmpty()) lines.add(0, "convert");
    return lines;
  }

  // Copies the pack's files into `out` and leaves a note of the versions beside them.
  static void convert(Path pack, Path out, String from, String to) throws IOException {
    Files.createDirectories(out);
    if (Files.isDirectory(pack)) {
      try (Stream<Path> files = Files.walk(pack)) {
        for (Path file : (Iterable<Path>) files::iterator) {
          Path target = out.resolve(pack.relativize(file).toString());
          if (Files.isDirectory(file)) Files.createDirectories(target);
          else Files.copy(file, target, StandardCopyOption.REPLACE_EXISTING);
        }
      }
    } else {
      try (ZipFile zip = new ZipFile(pack.toFile())) {
        for (ZipEntry entry : Collections.list(zip.entries())) {
          Path target = out.resolve(entry.getName()).normalize();
          if (!target.startsWith(out)) continue;
          if (entry.isDirectory()) {
            Files.createDirectories(target);
            continue;
          }
          Files.createDirectories(target.getParent());
          try (InputStream in = zip.getInputStream(entry)) {
            Files.copy(in, target, StandardCopyOption.REPLACE_EXISTING);
          }
        }
      }
    }
    Files.write(out.resolve("converted-by-fake.txt"), (from + " -> " + to).getBytes(StandardCharsets.UTF_8));
  }
}
