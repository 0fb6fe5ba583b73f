package guihelper;

/** A window with the peer field that AWT's components declare. */
public class PeerWindow {
    java.awt.peer.ComponentPeer peer;
}
