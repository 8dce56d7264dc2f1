package ruvo.fake;

import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;

// The status side of the game's protocol: handshake, status request -> JSON, ping -> pong. A
// login is refused with a disconnect message; this server takes no players.
final class StatusResponder {
    private StatusResponder() {}

    static void serve(ServerSocket listener, String version, String motd, int maxPlayers) {
        Thread acceptor = new Thread(() -> {
            while (true) {
                try {
                    Socket client = listener.accept();
                    Thread talk = new Thread(() -> talk(client, version, motd, maxPlayers), "status");
                    talk.setDaemon(true);
                    talk.start();
                } catch (IOException e) {
                    return;
                }
            }
        }, "Server listener");
        acceptor.setDaemon(true);
        acceptor.start();
    }

    private static void talk(Socket client, String version, String motd, int maxPlayers) {
        try (Socket socket = client) {
            socket.setSoTimeout(30_000);
            DataInputStream in = new DataInputStream(socket.getInputStream());
            DataOutputStream out = new DataOutputStream(socket.getOutputStream());
            DataInputStream handshake = packet(in);
            if (readVarInt(handshake) != 0) return;
            int protocol = readVarInt(handshake);
            readString(handshake);
            handshake.readUnsignedShort();
            int next = readVarInt(handshake);
            if (next == 2) {
                send(out, 0, string("{\"text\":\"This server takes no players.\"}"));
                return;
            }
            if (next != 1) return;
            while (true) {
                DataInputStream request = packet(in);
                int id = readVarInt(request);
                if (id == 0) {
                    send(out, 0, string(statusJson(version, protocol, motd, maxPlayers)));
                } else if (id == 1) {
                    ByteArrayOutputStream pong = new ByteArrayOutputStream();
                    new DataOutputStream(pong).writeLong(request.readLong());
                    send(out, 1, pong.toByteArray());
                    return;
                } else {
                    return;
                }
            }
        } catch (IOException e) {
            // a client that went away or spoke nonsense: nothing to answer
        }
    }

    // The version name is the server's; the protocol number echoes the client's, so any client
    // takes the answer.
    private static String statusJson(String version, int protocol, String motd, int maxPlayers) {
        return "{\"version\":{\"name\":" + quote(version) + ",\"protocol\":" + protocol + "},"
                + "\"players\":{\"max\":" + maxPlayers + ",\"online\":0,\"sample\":[]},"
                + "\"description\":{\"text\":" + quote(motd) + "},\"enforcesSecureChat\":true}";
    }

    private static String quote(String text) {
        StringBuilder q = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            if (c == '"' || c == '\\') q.append('\\').append(c);
            else if (c < 0x20 || c > 0x7e) q.append(String.format("\\u%04x", (int) c));
            else q.append(c);
        }
        return q.append('"').toString();
    }

    private static DataInputStream packet(DataInputStream in) throws IOException {
        int length = readVarInt(in);
        if (length < 1 || length > 1 << 16) throw new IOException("bad packet length " + length);
        byte[] body = new byte[length];
        in.readFully(body);
        return new DataInputStream(new java.io.ByteArrayInputStream(body));
    }

    private static void send(DataOutputStream out, int id, byte[] payload) throws IOException {
        ByteArrayOutputStream body = new ByteArrayOutputStream();
        writeVarInt(body, id);
        body.write(payload);
        ByteArrayOutputStream frame = new ByteArrayOutputStream();
        writeVarInt(frame, body.size());
        body.writeTo(frame);
        out.write(frame.toByteArray());
        out.flush();
    }

    private static byte[] string(String text) throws IOException {
        byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
        ByteArrayOutputStream s = new ByteArrayOutputStream();
        writeVarInt(s, bytes.length);
        s.write(bytes);
        return s.toByteArray();
    }

    private static String readString(DataInputStream in) throws IOException {
        int length = readVarInt(in);
        if (length < 0 || length > 1 << 15) throw new IOException("bad string length " + length);
        byte[] bytes = new byte[length];
        in.readFully(bytes);
        return new String(bytes, StandardCharsets.UTF_8);
    }

    private static int readVarInt(DataInputStream in) throws IOException {
        int value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            int b = in.read();
            if (b < 0) throw new EOFException();
            value |= (b & 0x7f) << shift;
            if ((b & 0x80) == 0) return value;
        }
        throw new IOException("VarInt too long");
    }

    private static void writeVarInt(ByteArrayOutputStream out, int value) {
        while ((value & ~0x7f) != 0) {
            out.write((value & 0x7f) | 0x80);
            value >>>= 7;
        }
        out.write(value);
    }
}
