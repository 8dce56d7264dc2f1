package ruvo.fake;

import java.io.BufferedReader;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.io.Reader;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.text.SimpleDateFormat;
import java.util.Arrays;
import java.util.Date;
import java.util.HashSet;
import java.util.Map;
import java.util.Properties;
import java.util.Set;
import java.util.TreeMap;

// A stand-in for the dedicated server: it reads eula.txt and server.properties in its working
// folder, prints start-up lines as the real one does, answers the status ping on
// server-ip:server-port and a few console commands, and stops on "stop". "fake-server.properties"
// beside it picks misbehaviours, so tests can see how the launcher copes with a bad server.
public final class FakeServer {
    private static final Object OUT_LOCK = new Object();
    private static OutputStream out;
    private static OutputStream err;
    private static String lineEnd = "\n";

    public static void main(String[] args) throws Exception {
        Properties behaviour = load(Paths.get("fake-server.properties"));
        Set<String> misbehaviours = new HashSet<>(Arrays.asList(behaviour.getProperty("misbehaviour", "").split("\\s*,\\s*")));
        boolean flooding = Long.parseLong(behaviour.getProperty("flood_lines", "0").trim()) > 0;
        out = new FileOutputStream(FileDescriptor.out);
        err = new FileOutputStream(FileDescriptor.err);
        if (flooding) out = new java.io.BufferedOutputStream(out, 1 << 16);
        if (misbehaviours.contains("crlf")) lineEnd = "\r\n";
        String version = behaviour.getProperty("version", "1.20.1");
        int exitCode = misbehaviours.contains("exit-3") ? 3 : Integer.parseInt(behaviour.getProperty("exit_code", "0").trim());

        info("ServerMain", "Environment: Environment[sessionHost=https://sessionserver.mojang.com, servicesHost=https://api.minecraftservices.com, name=PROD]");
        if (misbehaviours.contains("print-environment")) {
            for (Map.Entry<String, String> e : new TreeMap<>(System.getenv()).entrySet()) info("ServerMain", "env " + e.getKey() + "=" + e.getValue());
        }
        if (!eulaAccepted()) {
            warn("ServerMain", "Failed to load eula.txt");
            info("ServerMain", "You need to agree to the EULA in order to run the server. Go to eula.txt for more info.");
            flush();
            System.exit(0);
        }
        Properties server = load(Paths.get("server.properties"));
        String ip = server.getProperty("server-ip", "");
        int port = Integer.parseInt(server.getProperty("server-port", "25565").trim());
        String motd = server.getProperty("motd", "A Minecraft Server");
        int maxPlayers = Integer.parseInt(server.getProperty("max-players", "20").trim());

        info("Server thread", "Starting minecraft server version " + version);
        info("Server thread", "Loading properties");
        info("Server thread", "Default game type: SURVIVAL");
        info("Server thread", "Generating keypair");
        info("Server thread", "Starting Minecraft server on " + (ip.isEmpty() ? "*" : ip) + ":" + port);
        ServerSocket listener = new ServerSocket();
        try {
            listener.bind(new InetSocketAddress(ip.isEmpty() ? InetAddress.getLoopbackAddress() : InetAddress.getByName(ip), port));
        } catch (IOException e) {
            warn("Server thread", "**** FAILED TO BIND TO PORT!");
            warn("Server thread", "The exception was: " + e);
            warn("Server thread", "Perhaps a server is already running on that port?");
            flush();
            System.exit(1);
        }
        StatusResponder.serve(listener, version, motd, maxPlayers);
        info("Server thread", "Using epoll channel type");
        if (misbehaviours.contains("stderr")) errLine("SLF4J: No SLF4J providers were found.");
        if (misbehaviours.contains("long-line")) write(out, longText(5000));
        if (misbehaviours.contains("invalid-utf8")) invalidUtf8Line();
        info("Server thread", "Preparing level \"" + server.getProperty("level-name", "world") + "\"");
        info("Server thread", "Preparing start region for dimension minecraft:overworld");
        info("Worker-Main-1", "Preparing spawn area: 0%");
        info("Server thread", "Time elapsed: 1234 ms");
        waitForGate(behaviour.getProperty("ready_gate", ""));
        if (!misbehaviours.contains("never-ready")) info("Server thread", "Done (1.234s)! For help, type \"help\"");
        flood(Long.parseLong(behaviour.getProperty("flood_lines", "0").trim()));
        flush();

        console(misbehaviours, exitCode);
    }

    private static void console(Set<String> misbehaviours, int exitCode) throws IOException {
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        String line;
        while ((line = in.readLine()) != null) {
            String command = line.trim();
            if (command.isEmpty()) continue;
            if (misbehaviours.contains("stderr")) errLine("console read: " + command);
            if (command.equals("stop")) {
                if (misbehaviours.contains("ignore-stop")) continue;
                info("Server thread", "Stopping the server");
                info("Server thread", "Stopping server");
                info("Server thread", "Saving players");
                info("Server thread", "Saving worlds");
                info("Server thread", "ThreadedAnvilChunkStorage: All dimensions are saved");
                flush();
                System.exit(exitCode);
            }
            answer(command);
        }
        // The real server keeps running without a console; so does this one, for a while.
        try {
            Thread.sleep(600_000);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        System.exit(exitCode);
    }

    private static void answer(String command) throws IOException {
        String[] words = command.split(" ");
        switch (words[0]) {
            case "say":
                info("Server thread", "[Server] " + command.substring(Math.min(command.length(), 4)));
                break;
            case "list":
                info("Server thread", "There are 0 of a max of 20 players online: ");
                break;
            case "help":
                info("Server thread", "/help [<command>]");
                info("Server thread", "/list [uuids]");
                info("Server thread", "/say <message>");
                info("Server thread", "/stop");
                break;
            case "gamerule":
                if (words.length == 3) info("Server thread", "Gamerule " + words[1] + " is now set to: " + words[2]);
                else if (words.length == 2) info("Server thread", "Gamerule " + words[1] + " is currently set to: false");
                else unknown(command);
                break;
            case "time":
                if (words.length == 3 && words[1].equals("set")) info("Server thread", "Set the time to " + words[2]);
                else unknown(command);
                break;
            default:
                unknown(command);
        }
        flush();
    }

    private static void unknown(String command) throws IOException {
        info("Server thread", "Unknown or incomplete command, see below for error");
        info("Server thread", command + "<--[HERE]");
    }

    private static boolean eulaAccepted() throws IOException {
        Properties eula = load(Paths.get("eula.txt"));
        return "true".equals(eula.getProperty("eula", "false").trim());
    }

    private static Properties load(Path file) throws IOException {
        Properties p = new Properties();
        if (Files.isRegularFile(file)) {
            try (Reader r = Files.newBufferedReader(file, StandardCharsets.UTF_8)) {
                p.load(r);
            }
        }
        return p;
    }

    // A test holds the ready line back until it has seen what comes before it.
    private static void waitForGate(String gate) throws InterruptedException {
        if (gate.isEmpty()) return;
        flush();
        Path file = Paths.get(gate);
        while (!Files.exists(file)) Thread.sleep(20);
    }

    private static void flood(long lines) throws IOException {
        for (long i = 0; i < lines; ++i) info("Server thread", "flood line " + i);
    }

    private static String longText(int bytes) {
        StringBuilder text = new StringBuilder("long line ");
        while (text.length() < bytes) text.append((char) ('a' + text.length() % 26));
        return text.toString();
    }

    private static void invalidUtf8Line() throws IOException {
        byte[] head = "bad bytes: ".getBytes(StandardCharsets.US_ASCII);
        byte[] bad = {(byte) 0xff, (byte) 0xfe, (byte) 0xe2, (byte) 0x82};
        byte[] tail = (" end" + lineEnd).getBytes(StandardCharsets.US_ASCII);
        synchronized (OUT_LOCK) {
            out.write(head);
            out.write(bad);
            out.write(tail);
        }
    }

    private static String stamp() {
        return new SimpleDateFormat("HH:mm:ss").format(new Date());
    }

    static void info(String thread, String text) throws IOException {
        write(out, "[" + stamp() + "] [" + thread + "/INFO]: " + text);
    }

    static void warn(String thread, String text) throws IOException {
        write(out, "[" + stamp() + "] [" + thread + "/WARN]: " + text);
    }

    static void errLine(String text) throws IOException {
        write(err, text);
    }

    private static void write(OutputStream stream, String line) throws IOException {
        byte[] bytes = (line + lineEnd).getBytes(StandardCharsets.UTF_8);
        synchronized (OUT_LOCK) {
            stream.write(bytes);
            if (!(stream instanceof java.io.BufferedOutputStream)) stream.flush();
        }
    }

    static void flush() {
        synchronized (OUT_LOCK) {
            try {
                out.flush();
                err.flush();
            } catch (IOException ignored) {
                // the launcher has gone; nothing to tell
            }
        }
    }
}
