package ruvo.fake;

import java.lang.reflect.Method;

// The jar's entry point. As in the official jar, -DbundlerMainClass picks another main class (the
// data generator, net.minecraft.data.Main); otherwise the stand-in server runs. A class in this
// folder may be package-private in a file of any name, so it is called with access forced.
public final class Bundler {
    public static void main(String[] args) throws Exception {
        String chosen = System.getProperty("bundlerMainClass", "ruvo.fake.FakeServer");
        Class<?> target;
        try {
            target = Class.forName(chosen);
        } catch (ClassNotFoundException e) {
            System.err.println("Main class not found in this jar: " + chosen);
            System.exit(1);
            return;
        }
        Method main = target.getDeclaredMethod("main", String[].class);
        main.setAccessible(true);
        main.invoke(null, (Object) args);
    }
}
