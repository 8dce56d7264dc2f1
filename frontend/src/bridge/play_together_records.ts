// Records of the LAN-world proxies and the signalling login, keys as the core writes them.

export interface TunnelBytesPayload {
  bytes: string; // padded standard base64
}

export interface ProxyReasonPayload {
  reason: string;
}

export interface HostLanPort {
  port: number;
}

export interface GuestJoinEndpoint {
  host: string;
  port: number;
}

export interface SignalingLogin {
  username: string;
  server_id: string;
}
