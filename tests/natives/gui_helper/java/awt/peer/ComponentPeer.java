package java.awt.peer;

/** Only the type of the peer field: compiled from here, so javac needs no internal platform class. */
public interface ComponentPeer {
}
