package guihelper;

/** A window class without a peer field. */
public class PlainWindow {
    Object owner;
}
