package net.minecraft.data;

import java.io.File;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Properties;

// The data generator of the stand-in jar, as -DbundlerMainClass=net.minecraft.data.Main runs it
// with "--reports --output <folder>": writes <folder>/reports/commands.json, a small command
// tree. "fake-generator.properties" beside the jar picks another outcome (mode=exit_1, stall,
// no_children, children_list, not_json, no_file).
final class Main {
    static final String TREE = "{\"type\":\"root\",\"children\":{"
        + "\"say\":{\"type\":\"literal\",\"children\":{\"message\":{\"type\":\"argument\",\"parser\":\"minecraft:message\",\"executable\":true}}},"
        + "\"gamemode\":{\"type\":\"literal\",\"children\":{\"gamemode\":{\"type\":\"argument\",\"parser\":\"minecraft:gamemode\",\"executable\":true,"
        + "\"children\":{\"target\":{\"type\":\"argument\",\"parser\":\"minecraft:entity\",\"executable\":true}}}}},"
        + "\"gamerule\":{\"type\":\"literal\",\"children\":{"
        + "\"keepInventory\":{\"type\":\"literal\",\"executable\":true,\"children\":{\"value\":{\"type\":\"argument\",\"parser\":\"brigadier:bool\",\"executable\":true}}},"
        + "\"randomTickSpeed\":{\"type\":\"literal\",\"executable\":true,\"children\":{\"value\":{\"type\":\"argument\",\"parser\":\"brigadier:integer\",\"executable\":true}}}}},"
        + "\"time\":{\"type\":\"literal\",\"children\":{\"set\":{\"type\":\"literal\",\"children\":{\"time\":{\"type\":\"argument\",\"parser\":\"minecraft:time\",\"executable\":true}}},"
        + "\"query\":{\"type\":\"literal\",\"children\":{\"daytime\":{\"type\":\"literal\",\"executable\":true}}}}}"
        + "}}";

    public static void main(String[] args) throws Exception {
        String output = null;
        boolean reports = false;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--reports")) reports = true;
            if (args[i].equals("--output") && i + 1 < args.length) output = args[++i];
        }
        if (!reports || output == null) {
            System.exit(2);
            return;
        }
        String mode = mode();
        if (mode.equals("exit_1")) {
            System.exit(1);
            return;
        }
        if (mode.equals("stall")) {
            while (true) Thread.sleep(1000);
        }
        if (mode.equals("no_file")) return;
        String body = TREE;
        if (mode.equals("no_children")) body = "{\"type\":\"root\"}";
        if (mode.equals("children_list")) body = "{\"type\":\"root\",\"children\":[]}";
        if (mode.equals("not_json")) body = "{\"type\":";
        File reportsDir = new File(new File(output), "reports");
        if (!reportsDir.mkdirs() && !reportsDir.isDirectory()) throw new IOException("cannot create " + reportsDir);
        try (OutputStream out = new FileOutputStream(new File(reportsDir, "commands.json"))) {
            out.write(body.getBytes(StandardCharsets.UTF_8));
        }
    }

    static String mode() throws Exception {
        File jar = new File(Main.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        File file = new File(jar.getParentFile(), "fake-generator.properties");
        if (!file.isFile()) return "tree";
        Properties properties = new Properties();
        try (InputStream in = new FileInputStream(file)) {
            properties.load(in);
        }
        return properties.getProperty("mode", "tree");
    }
}
