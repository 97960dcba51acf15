// The local services; see DevServer.h.
